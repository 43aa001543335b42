#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>
#include <algorithm>
#include <mutex>

#include "brvhlp.h"
#include "checkbox.h"
#include "gradienttitle.h"
#include "imagebutton.h"
#include "mnemonic.h"
#include "picturebox.h"
#include "text.h"
#include "textline.h"
#include "tiledpanel.h"

namespace brv {

namespace {

// A name set on the widget (the window description can give one) wins over
// the shown text.
QString NameOr(const QWidget* widget, const QString& shown) {
  return widget->accessibleName().isEmpty() ? shown : widget->accessibleName();
}

class ButtonAccessible : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(ImageButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOr(widget(), ShownMnemonicText(button()->text()));
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = button()->isLatched();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (button()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  // Pressing from an assistive tool runs the button's command, as a click
  // does; a disabled button does nothing, as it ignores the mouse.
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      if (button()->isEnabled()) emit button()->clicked();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  ImageButton* button() const { return static_cast<ImageButton*>(widget()); }
};

class CheckBoxAccessible : public QAccessibleWidget {
 public:
  explicit CheckBoxAccessible(CheckBox* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOr(widget(), ShownMnemonicText(box()->text()));
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = box()->isChecked();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (box()->isEnabled() && box()->isVisible()) names.prepend(toggleAction());
    return names;
  }

  // A toggle from an assistive tool is the user's toggle: it is stored.
  void doAction(const QString& name) override {
    if (name == toggleAction() || name == pressAction()) {
      if (box()->isEnabled() && box()->isVisible()) box()->toggle();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  CheckBox* box() const { return static_cast<CheckBox*>(widget()); }
};

// The text a line shows: its broken lines one after the other (tabs between
// the stretches of a line), or a plain label's caption.
QString ShownText(const TextLine& line) {
  if (line.brokenLines().empty()) return ShownMnemonicText(line.text());
  QStringList shown;
  for (const BrokenLine& broken : line.brokenLines()) {
    QStringList runs;
    for (const TextRun& run : broken.runs) {
      runs << QString::fromUcs4(run.text.data(), static_cast<qsizetype>(run.text.size()));
    }
    shown << runs.join(QLatin1Char('\t'));
  }
  return shown.join(QLatin1Char(' '));
}

class TextLineAccessible : public QAccessibleWidget {
 public:
  explicit TextLineAccessible(TextLine* line) : QAccessibleWidget(line, QAccessible::StaticText) {}

  QAccessible::Role role() const override { return isLink() ? QAccessible::Link : QAccessible::StaticText; }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name: return NameOr(widget(), ShownText(*line()));
      case QAccessible::Description:
        if (isLink()) return QStringLiteral("Go to page %1").arg(line()->linkTarget());
        return QAccessibleWidget::text(t);
      default: return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = isLink();
    return s;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (isLink() && line()->isVisible()) names.prepend(pressAction());
    return names;
  }

  // Following a link from an assistive tool is a click on the line.
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      if (isLink() && line()->isVisible()) emit line()->clicked();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  TextLine* line() const { return static_cast<TextLine*>(widget()); }
  bool isLink() const { return line()->linkTarget() > 0; }
};

class TitleAccessible : public QAccessibleWidget {
 public:
  explicit TitleAccessible(GradientTitle* title) : QAccessibleWidget(title, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const auto* title = static_cast<const GradientTitle*>(widget());
    return NameOr(widget(), ShownMnemonicText(title->text()));
  }
};

class PictureAccessible : public QAccessibleWidget {
 public:
  explicit PictureAccessible(PictureBox* picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOr(widget(), QStringLiteral("Picture"));
    return QAccessibleWidget::text(t);
  }
};

// The window: its caption is one blank, so the name comes from the
// description.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(TfrmHelp* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(TiledPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
};

template <typename T>
bool Is(const QString& className) {
  return className == QLatin1String(T::staticMetaObject.className());
}

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (Is<ImageButton>(className)) return new ButtonAccessible(static_cast<ImageButton*>(object));
  if (Is<CheckBox>(className)) return new CheckBoxAccessible(static_cast<CheckBox*>(object));
  if (Is<TextLine>(className)) return new TextLineAccessible(static_cast<TextLine*>(object));
  if (Is<GradientTitle>(className)) return new TitleAccessible(static_cast<GradientTitle*>(object));
  if (Is<PictureBox>(className)) return new PictureAccessible(static_cast<PictureBox*>(object));
  if (Is<TfrmHelp>(className)) return new WindowAccessible(static_cast<TfrmHelp*>(object));
  if (Is<TiledPanel>(className)) return new PanelAccessible(static_cast<TiledPanel*>(object));
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(Factory); });
}

QString PictureName(const std::string& path) {
  QString name = QString::fromStdString(DecodeText(path));
  name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
  return name.isEmpty() ? QStringLiteral("Picture") : name;
}

}  // namespace brv
