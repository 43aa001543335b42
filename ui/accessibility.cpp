#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <vector>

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

// An action from an assistive tool returns at once and its command runs next
// from the event loop, as a click's does: a command that opens a message box
// would otherwise hold the tool's call until the box is closed. The command
// is dropped if the control goes first, and while a message box blocks the
// control's window, as the box blocks the mouse there: a screen reader that
// clicks and then presses too would otherwise run the command twice (Print
// said "Printing in progress" under its own error box).
template <typename Command>
void RunSoon(QWidget* control, Command command) {
  QMetaObject::invokeMethod(
      control,
      [control, command] {
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->window() != control->window()) return;
        command();
      },
      Qt::QueuedConnection);
}

// A button an assistive tool can press: named by its shown text, offering
// the press only while enabled. Pressing runs the button's command, as a
// click does; a disabled button does nothing, as it ignores the mouse.
template <typename Button>
class PressableAccessible : public QAccessibleWidget {
 public:
  explicit PressableAccessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOr(widget(), ShownMnemonicText(button()->text()));
    return QAccessibleWidget::text(t);
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (button()->isEnabled()) names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name == pressAction()) {
      Button* b = button();
      if (!b->isEnabled()) return;
      RunSoon(b, [b] {
        if (b->isEnabled()) b->click();
      });
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 protected:
  Button* button() const { return static_cast<Button*>(widget()); }
};

class ButtonAccessible : public PressableAccessible<ImageButton> {
 public:
  using PressableAccessible::PressableAccessible;

  // A latched button reads as checked: Qt tells clients when that changes,
  // not when a button is pressed.
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isLatched();
    return s;
  }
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
      CheckBox* b = box();
      if (!b->isEnabled() || !b->isVisible()) return;
      RunSoon(b, [b] {
        if (b->isEnabled() && b->isVisible()) b->toggle();
      });
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  CheckBox* box() const { return static_cast<CheckBox*>(widget()); }
};

// A line reads as a paragraph of its page, or as a link with the page it
// leads to, and offers its text so that a screen reader can read it by word
// or by character. Not a label: a screen reader takes the labels in a pane
// for its summary, which the pane gives whole (PanelAccessible).
class TextLineAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TextLineAccessible(TextLine* line) : QAccessibleWidget(line, QAccessible::Paragraph) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::Role role() const override { return isLink() ? QAccessible::Link : QAccessible::Paragraph; }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return NameOr(widget(), line()->shown().text);
      case QAccessible::Description:
        if (isLink())
          return QCoreApplication::translate("brv::Accessibility", "Go to page %1").arg(line()->linkTarget());
        return QAccessibleWidget::text(t);
      default:
        return QAccessibleWidget::text(t);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = isLink();
    s.readOnly = true;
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
      TextLine* l = line();
      if (!isLink() || !l->isVisible()) return;
      RunSoon(l, [l] {
        if (l->linkTarget() > 0 && l->isVisible()) emit l->clicked();
      });
      return;
    }
    QAccessibleWidget::doAction(name);
  }

  // Text: read only, no caret, no selection.
  QString text(int startOffset, int endOffset) const override {
    const QString all = line()->shown().text;
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    endOffset = endOffset < 0 ? static_cast<int>(all.size())
                              : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(line()->shown().text.size()); }

  QRect characterRect(int offset) const override {
    const QRect box = line()->characterBox(line()->shown(), offset);
    return box.isEmpty() ? QRect() : QRect(line()->mapToGlobal(box.topLeft()), box.size());
  }

  int offsetAtPoint(const QPoint& point) const override {
    const TextLine::Shown shown = line()->shown();
    const QPoint p = line()->mapFromGlobal(point);
    for (const TextLine::Run& run : shown.runs) {
      for (int i = run.start; i < run.start + run.length; ++i) {
        if (line()->characterBox(shown, i).contains(p)) return i;
      }
    }
    return -1;
  }

  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  TextLine* line() const { return static_cast<TextLine*>(widget()); }
  bool isLink() const { return line()->linkTarget() > 0; }
};

// The title is the page's heading.
class TitleAccessible : public QAccessibleWidget {
 public:
  explicit TitleAccessible(GradientTitle* title) : QAccessibleWidget(title, QAccessible::Heading) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    const auto* title = static_cast<const GradientTitle*>(widget());
    return NameOr(widget(), ShownMnemonicText(title->text()));
  }
};

// A plain label on a page (the page number) is one of the page's
// paragraphs too, named by its accessible name where it has one.
class PageLabelAccessible : public QAccessibleWidget {
 public:
  explicit PageLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Paragraph) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOr(widget(), static_cast<const QLabel*>(widget())->text());
    return QAccessibleWidget::text(t);
  }
};

class PictureAccessible : public QAccessibleWidget {
 public:
  explicit PictureAccessible(PictureBox* picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name)
      return NameOr(widget(), QCoreApplication::translate("brv::Accessibility", "Picture"));
    return QAccessibleWidget::text(t);
  }
};

// The window: its caption is one blank, so the name comes from the
// description.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(TfrmHelp* window) : QAccessibleWidget(window, QAccessible::Window) {}
};

// Whether assistive tools are offered a child control at all: not while it is
// hidden, not when it shows no text, not when its text is part of another
// control's name ("accessiblePartOf" in the window description).
bool Offered(QWidget* child) {
  if (child->isWindow() || !child->isVisibleTo(child->parentWidget())) return false;
  if (child->property("accessiblePartOf").isValid()) return false;
  if (qobject_cast<TextLine*>(child) != nullptr || qobject_cast<GradientTitle*>(child) != nullptr) {
    const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
    return iface != nullptr && !iface->text(QAccessible::Name).trimmed().isEmpty();
  }
  return true;
}

QList<QWidget*> OfferedChildren(const QWidget* parent) {
  QList<QWidget*> offered;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w != nullptr && Offered(w)) offered << w;
  }
  return offered;
}

// A panel's texts read in order, as one: the page number, then each line,
// a link said as a link. Screen readers say this description after the
// pane's name when the pane takes the focus, so a new page is read whole.
QString Reading(const QList<QWidget*>& offered) {
  QString reading;
  for (QWidget* w : offered) {
    const QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (iface == nullptr) continue;
    QString said = iface->text(QAccessible::Name).trimmed();
    if (iface->role() == QAccessible::Link)
      said = QCoreApplication::translate("brv::Accessibility", "link, %1").arg(said);
    else if (iface->role() != QAccessible::Paragraph)
      continue;  // the heading names the pane; pictures and controls are not text
    if (said.isEmpty()) continue;
    if (!reading.isEmpty()) {
      // A full stop keeps the lines apart where a line does not end a sentence.
      const QChar last = reading.back();
      if (!QStringLiteral(".!?:;").contains(last)) reading += QLatin1Char('.');
      reading += QLatin1Char(' ');
    }
    reading += said;
  }
  return reading;
}

// A panel offers only the controls that are there to read or use, and is
// named by its heading when it has one: the page pane by the page's title.
class PanelAccessible : public QAccessibleWidget {
 public:
  explicit PanelAccessible(TiledPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      for (QWidget* w : OfferedChildren(widget())) {
        if (qobject_cast<GradientTitle*>(w) != nullptr)
          return QAccessible::queryAccessibleInterface(w)->text(t);
      }
    }
    if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
      return Reading(OfferedChildren(widget()));
    return QAccessibleWidget::text(t);
  }

  int childCount() const override { return static_cast<int>(OfferedChildren(widget()).size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> offered = OfferedChildren(widget());
    if (index < 0 || index >= offered.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(offered[index]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr || child->object() == nullptr || !child->object()->isWidgetType()) return -1;
    return static_cast<int>(OfferedChildren(widget()).indexOf(static_cast<QWidget*>(child->object())));
  }
};

// A standard dialog's button labelled by a text beside it (LabelButtonBy).
constexpr const char* kLabelledBy = "brvLabelledBy";

class LabelledButtonAccessible : public PressableAccessible<QAbstractButton> {
 public:
  using PressableAccessible::PressableAccessible;

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (const auto* push = qobject_cast<const QPushButton*>(button())) s.defaultButton = push->isDefault();
    return s;
  }

  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    auto* label = qvariant_cast<QWidget*>(button()->property(kLabelledBy));
    if ((match & QAccessible::Label) && label != nullptr) {
      if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label))
        found.append({iface, QAccessible::Label});
    }
    return found;
  }
};

// Holds a number in Qt's table of accessible objects and is never offered.
class Placeholder : public QAccessibleInterface {
 public:
  bool isValid() const override { return true; }
  QObject* object() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text) const override { return {}; }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return {}; }
  QAccessible::Role role() const override { return QAccessible::NoRole; }
  QAccessible::State state() const override { return {}; }
};

void Send(QWidget* control, QAccessible::Event type) {
  QAccessibleEvent event(control, type);
  QAccessible::updateAccessibility(&event);
}

// Drops the control's accessible object; the next question makes a new one.
void Forget(QWidget* control) {
  if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
  }
}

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
  if (Is<QLabel>(className) && qobject_cast<TiledPanel*>(object->parent()) != nullptr)
    return new PageLabelAccessible(static_cast<QLabel*>(object));
  if (object->property(kLabelledBy).isValid() && qobject_cast<QAbstractButton*>(object) != nullptr)
    return new LabelledButtonAccessible(static_cast<QAbstractButton*>(object));
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(Factory); });
}

void LabelButtonBy(QAbstractButton* button, QLabel* label) {
  if (button == nullptr || label == nullptr) return;
  // The label tells whom it labels through its buddy. A label with a buddy
  // takes "&" as a mnemonic mark, so a plain text's are doubled to show one.
  if (label->textFormat() == Qt::PlainText) label->setText(label->text().replace(u'&', QStringLiteral("&&")));
  label->setBuddy(button);
  // The button tells its label itself: Qt looks only beside the button.
  button->setProperty(kLabelledBy, QVariant::fromValue<QWidget*>(label));
  Forget(button);  // made anew, with the label, on the next question
}

QString PictureName(const std::string& path) {
  QString name = QString::fromStdString(DecodeText(path));
  name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
  return name.isEmpty() ? QCoreApplication::translate("brv::Accessibility", "Picture") : name;
}

AccessiblePages::~AccessiblePages() {
  if (placeholder_ != 0 && QAccessible::accessibleInterface(placeholder_) != nullptr) {
    QAccessible::deleteAccessibleInterface(placeholder_);
  }
}

void AccessiblePages::Changing(QWidget* page, QWidget* bar) {
  active_ = QAccessible::isActive();
  if (!active_) return;
  page_ = page;
  bar_ = bar;
  pageHadFocus_ = page->hasFocus();
  barBefore_ = OfferedChildren(bar);
  Send(page, QAccessible::ObjectDestroyed);  // the old pane leaves the window
  for (QObject* o : page->children()) {
    if (o->isWidgetType()) Forget(static_cast<QWidget*>(o));
  }
  Forget(page);
  HoldNewestId();
}

void AccessiblePages::Changed() {
  if (!active_ || page_ == nullptr || bar_ == nullptr) return;
  active_ = false;
  // The new page's objects are made now, while their numbers are fresh.
  for (QWidget* w : OfferedChildren(page_)) QAccessible::queryAccessibleInterface(w);
  Send(page_, QAccessible::ObjectCreated);
  const QList<QWidget*> barAfter = OfferedChildren(bar_);
  for (QWidget* w : barBefore_) {
    if (barAfter.contains(w)) continue;
    Send(w, QAccessible::ObjectDestroyed);
    Forget(w);
  }
  for (QWidget* w : barAfter) {
    if (barBefore_.contains(w)) continue;
    Forget(w);  // whatever a client was told of it while it was hidden
    Send(w, QAccessible::ObjectCreated);
  }
  barBefore_.clear();
  // The focus stayed on the page, which is now another object: a screen
  // reader presents it. When the focus came to the page during the change
  // (a hidden check box), Qt has said so already.
  if (pageHadFocus_ && page_->hasFocus()) Send(page_, QAccessible::Focus);
}

// Qt numbers a new object from the last number it gave out, and gives that
// number again once its object is gone; a client that knew that object
// would take the new one for it. Holding the newest number in a placeholder
// makes every object made after it get a number no client has seen.
void AccessiblePages::HoldNewestId() {
  const QAccessible::Id previous = placeholder_;
  placeholder_ = QAccessible::registerAccessibleInterface(new Placeholder);
  if (previous != 0) QAccessible::deleteAccessibleInterface(previous);
}

}  // namespace brv
