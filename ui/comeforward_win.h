// The running copy's side of a second start on Windows: the application
// window a second copy looks for (singleinstance_win.h).
#pragma once

#include <QObject>
#include <QString>

#include "singleinstance_win.h"

namespace brv {

// A hidden top-level window of the class "TApplication" with the
// application's title, made by listen(). A second copy finds it and restores
// or raises it; either is heard here as comeForward().
class ComeForwardServer : public QObject {
  Q_OBJECT
 public:
  explicit ComeForwardServer(QObject* parent = nullptr);
  ~ComeForwardServer() override;
  ComeForwardServer(const ComeForwardServer&) = delete;
  ComeForwardServer& operator=(const ComeForwardServer&) = delete;

  // Makes the window; false when the system refuses it.
  bool listen(const InstanceMarker& marker, const QString& title);

 signals:
  // The hints are Linux's and stay empty here.
  void comeForward(const QString& startupId, const QString& activationToken);

 private:
  void* window_ = nullptr;  // HWND
};

}  // namespace brv
