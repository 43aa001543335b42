// What assistive tools (screen readers, UI automation) see of our own
// controls: a role, a name that follows what is shown, and a state.
#pragma once
#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>

class QAbstractButton;
class QLabel;

namespace brv {

// Registers the interfaces of our custom controls with Qt; once per process,
// later calls do nothing.
void InstallAccessibility();

// Tells assistive tools that `label` labels `button` (a button of a
// standard dialog, not beside the label), so a screen reader reads the
// label's text with the button, and not again as text of its own.
void LabelButtonBy(QAbstractButton* button, QLabel* label);

// A picture's name for assistive tools: its file name without folder or
// extension ("art\logo.bmp" gives "logo"); "Picture" when that leaves nothing.
QString PictureName(const std::string& path);

// Keeps what assistive tools know of the window true across page changes.
// Their clients keep a role or a state they were told once, and Qt reports no
// change of role and no change of the visible state. So a new page is a new
// page pane: the old pane and everything on it leave the tree, a new pane with
// new objects takes its place, and takes the focus where the old one had it,
// which is what makes a screen reader read the new page. A control of the bar
// that is shown again is a new object too. Hidden controls, blank lines and a
// label whose text is part of another control's name are not offered.
class AccessiblePages {
 public:
  AccessiblePages() = default;
  AccessiblePages(const AccessiblePages&) = delete;
  AccessiblePages& operator=(const AccessiblePages&) = delete;
  ~AccessiblePages();

  // Called before and after a page is presented: `page` holds the page's
  // controls, `bar` the controls that stay. Nothing is done while no
  // assistive tool listens.
  void Changing(QWidget* page, QWidget* bar);
  void Changed();

 private:
  void HoldNewestId();

  bool active_ = false;
  bool pageHadFocus_ = false;
  QPointer<QWidget> page_;
  QPointer<QWidget> bar_;
  QList<QWidget*> barBefore_;
  QAccessible::Id placeholder_ = 0;
};

}  // namespace brv
