#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "pixelfont.h"

class QPainter;

namespace brv {

// An image-faced button that latches: a click latches it (and releases the
// other latched buttons of its group in the same window), a click on a latched
// button lets it up again. Where the window lets Tab reach it (its focus
// policy), Space presses it while it has the focus, as a click does, and a
// focus mark shows on its face; no other key presses it.
class ImageButton : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(QPixmap glyph READ glyph WRITE setGlyph)
  Q_PROPERTY(int numGlyphs READ numGlyphs WRITE setNumGlyphs)
  Q_PROPERTY(QPixmap faceHeld READ faceHeld WRITE setFaceHeld)
  Q_PROPERTY(QPixmap faceUp READ faceUp WRITE setFaceUp)
  // The same three as our own images, by name (see OwnPixmap).
  Q_PROPERTY(QString glyphFile READ glyphFile WRITE setGlyphFile)
  Q_PROPERTY(QString faceHeldFile READ faceHeldFile WRITE setFaceHeldFile)
  Q_PROPERTY(QString faceUpFile READ faceUpFile WRITE setFaceUpFile)
  Q_PROPERTY(int groupIndex READ groupIndex WRITE setGroupIndex)
  Q_PROPERTY(bool allowAllUp READ allowAllUp WRITE setAllowAllUp)
  Q_PROPERTY(int captionDown READ captionDown WRITE setCaptionDown)
  Q_PROPERTY(bool latched READ isLatched WRITE setLatched)
  Q_PROPERTY(QColor captionColour READ captionColour WRITE setCaptionColour)
  Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

 public:
  enum class Look { Up, Held, Latched, Disabled };

  explicit ImageButton(QWidget* parent = nullptr);

  // The caption; a translation may hold shorter forms after the first,
  // each after a U+009C (Qt's length variants). text() is the first form.
  QString text() const { return text_.section(QChar(0x9C), 0, 0); }
  void setText(const QString& text);
  // The caption as drawn: the first form that fits beside the glyph within
  // the face less kFaceEdge at either side; where none does, the last one
  // cut at its end with an ellipsis.
  QString shownCaption() const;
  static constexpr int kFaceEdge = 2;
  // The width of the glyph's image drawn beside the caption.
  int glyphWidth() const { return glyphNormal_.isNull() ? 0 : glyphNormal_.width(); }
  QPixmap glyph() const { return glyph_; }
  void setGlyph(const QPixmap& glyph);
  int numGlyphs() const { return numGlyphs_; }
  void setNumGlyphs(int n);
  QPixmap faceHeld() const { return faceHeld_; }
  void setFaceHeld(const QPixmap& face);
  QPixmap faceUp() const { return faceUp_; }
  void setFaceUp(const QPixmap& face);
  QString glyphFile() const { return glyphFile_; }
  void setGlyphFile(const QString& path);
  QString faceHeldFile() const { return faceHeldFile_; }
  void setFaceHeldFile(const QString& path);
  QString faceUpFile() const { return faceUpFile_; }
  void setFaceUpFile(const QString& path);
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int group) { groupIndex_ = group; }
  bool allowAllUp() const { return allowAllUp_; }
  void setAllowAllUp(bool allow) { allowAllUp_ = allow; }
  int captionDown() const { return captionDown_; }
  void setCaptionDown(int px);
  bool isLatched() const { return latched_; }
  void setLatched(bool latched);
  QColor captionColour() const { return captionColour_; }
  void setCaptionColour(const QColor& color);
  int fontPixelSize() const { return pixelFont_.size(); }
  void setFontPixelSize(int px) { pixelFont_.set(*this, px); }

  // Latched -> up; a button that is not latched is left alone.
  void release() { setLatched(false); }
  // What a click does: latches or lets go, then clicked().
  void click();

  Look look() const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildGlyphs();
  void releaseGroup();
  void latchChanged();
  void drawFocusMark(QPainter& painter, const QPixmap& face);

  QString text_;
  QPixmap glyph_;
  QPixmap glyphNormal_;    // first image, its key colour made transparent
  QPixmap glyphDisabled_;  // second image, or one derived from the first
  int numGlyphs_ = 1;
  QPixmap faceHeld_;
  QPixmap faceUp_;
  QString glyphFile_, faceHeldFile_, faceUpFile_;
  int groupIndex_ = 0;
  bool allowAllUp_ = true;
  int captionDown_ = 1;
  bool latched_ = false;
  bool tracking_ = false;  // left button went down on us and is still down
  bool inside_ = false;
  QColor captionColour_{0, 255, 128};
  PixelFontKeeper pixelFont_;
};

}  // namespace brv
