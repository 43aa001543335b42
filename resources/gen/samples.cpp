// Bitmaps for the sample page file in samples/. Each has one uniform colour
// in its bottom-left corner, which the intro shows as transparent.
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

#include "draw.h"

namespace brvgen {
namespace {

constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb navy = qRgb(0, 0, 128);
constexpr QRgb yellow = qRgb(255, 255, 0);
constexpr QRgb grey = qRgb(128, 128, 128);

QImage canvas(int w, int h, QRgb background) {
  QImage img(w, h, QImage::Format_RGB888);  // saved as a 24-bit bitmap
  img.fill(background);
  return img;
}

// Antialiased painting; edges blend into the white key colour, which sits on
// the near-white paper without a visible fringe.
void smooth(QPainter& p) { p.setRenderHint(QPainter::Antialiasing, true); }

// The product name in block letters, styled like the program icon, over a
// blue swoosh.
QImage logo() {
  QImage img = canvas(200, 100, white);
  {
    QPainter p(&img);
    smooth(p);
    QPainterPath swoosh;
    swoosh.moveTo(14, 78);
    swoosh.cubicTo(60, 58, 140, 58, 186, 74);
    swoosh.cubicTo(140, 66, 60, 68, 14, 86);
    swoosh.closeSubpath();
    QLinearGradient g(14, 0, 186, 0);
    g.setColorAt(0, QColor(0, 0, 160));
    g.setColorAt(1, QColor(0, 170, 255));
    p.fillPath(swoosh, g);
  }
  const int scale = 4;
  const char* name = "BRIVANT";
  const int left = (200 - blockTextWidth(name, scale)) / 2;
  const Mask letters = blockText(200, 100, name, left, 22, scale);
  const Mask inner = letters.ring();
  const Mask outer = letters.unite(inner).ring();
  paintMask(img, letters.unite(inner).unite(outer).shifted(3, 3), grey);
  paintMask(img, outer, navy);
  paintMask(img, inner, qRgb(0, 0, 255));
  paintMask(img, letters, yellow);
  return img;
}

// A wide landscape for the top of a page: sky, sun, hills and a road that
// winds towards the horizon, in a rounded frame.
QImage banner() {
  const int w = 480;
  const int h = 120;
  QImage img = canvas(w, h, white);
  QPainter p(&img);
  smooth(p);
  QPainterPath frame;
  frame.addRoundedRect(QRectF(2, 2, w - 4, h - 4), 14, 14);
  p.setClipPath(frame);

  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(70, 140, 230));
  sky.setColorAt(0.7, QColor(190, 225, 250));
  p.fillRect(0, 0, w, h, sky);

  QRadialGradient sun(380, 38, 26);
  sun.setColorAt(0, QColor(255, 250, 200));
  sun.setColorAt(0.6, QColor(255, 220, 80));
  sun.setColorAt(1, QColor(255, 220, 80, 0));
  p.fillRect(340, 0, 80, 80, sun);

  auto hill = [&](double base, double amp, double period, double phase, QColor colour) {
    QPainterPath path;
    path.moveTo(0, h);
    for (int x = 0; x <= w; x += 4)
      path.lineTo(x, base + amp * std::sin(2 * std::numbers::pi * x / period + phase));
    path.lineTo(w, h);
    path.closeSubpath();
    p.fillPath(path, colour);
  };
  hill(74, 10, 260, 0.5, QColor(120, 180, 110));
  hill(88, 8, 190, 2.0, QColor(70, 150, 80));
  hill(102, 6, 140, 4.0, QColor(40, 120, 60));

  QPainterPath road;
  road.moveTo(170, h);
  road.cubicTo(210, 104, 250, 96, 262, 80);
  road.lineTo(266, 80);
  road.cubicTo(262, 98, 250, 108, 250, h);
  road.closeSubpath();
  p.fillPath(road, QColor(225, 205, 160));

  p.setClipping(false);
  p.setPen(QPen(QColor(40, 60, 110), 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(frame);
  return img;
}

// A compass rose: getting around.
QImage compass() {
  QImage img = canvas(64, 64, white);
  QPainter p(&img);
  smooth(p);
  p.setPen(QPen(QColor(60, 60, 70), 3));
  p.setBrush(QColor(240, 235, 215));
  p.drawEllipse(QPointF(32, 32), 28, 28);
  p.setPen(QPen(QColor(150, 140, 120), 1));
  for (int i = 0; i < 16; ++i) {
    const double a = i * std::numbers::pi / 8;
    const double r0 = i % 4 == 0 ? 19 : 23;
    p.drawLine(QPointF(32 + r0 * std::sin(a), 32 - r0 * std::cos(a)),
               QPointF(32 + 26 * std::sin(a), 32 - 26 * std::cos(a)));
  }
  p.setPen(Qt::NoPen);
  const QPointF north[] = {{32, 8}, {38, 32}, {26, 32}};
  const QPointF south[] = {{32, 56}, {38, 32}, {26, 32}};
  p.setBrush(QColor(210, 30, 30));
  p.drawPolygon(north, 3);
  p.setBrush(QColor(70, 80, 100));
  p.drawPolygon(south, 3);
  p.setBrush(QColor(230, 200, 60));
  p.drawEllipse(QPointF(32, 32), 3.5, 3.5);
  return img;
}

// A light bulb: tips.
QImage bulb() {
  QImage img = canvas(64, 64, white);
  QPainter p(&img);
  smooth(p);
  p.setPen(QPen(QColor(240, 170, 0), 3, Qt::SolidLine, Qt::RoundCap));
  for (int i = -2; i <= 2; ++i) {
    const double a = i * std::numbers::pi / 5;
    p.drawLine(QPointF(32 + 22 * std::sin(a), 26 - 22 * std::cos(a)),
               QPointF(32 + 29 * std::sin(a), 26 - 29 * std::cos(a)));
  }
  QRadialGradient glass(28, 20, 20);
  glass.setColorAt(0, QColor(255, 255, 220));
  glass.setColorAt(1, QColor(255, 215, 40));
  p.setPen(QPen(QColor(160, 110, 0), 2));
  p.setBrush(glass);
  QPainterPath shape;
  shape.moveTo(24, 44);
  shape.cubicTo(22, 36, 14, 32, 14, 24);
  shape.cubicTo(14, 13, 22, 7, 32, 7);
  shape.cubicTo(42, 7, 50, 13, 50, 24);
  shape.cubicTo(50, 32, 42, 36, 40, 44);
  shape.closeSubpath();
  p.drawPath(shape);
  p.setPen(QPen(QColor(90, 90, 100), 1));
  p.setBrush(QColor(170, 170, 180));
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(23, 45 + i * 4.5, 18, 4), 2, 2);
  p.setBrush(QColor(80, 80, 90));
  p.drawRoundedRect(QRectF(28, 58, 8, 3), 1.5, 1.5);
  return img;
}

// An open book: reading and help.
QImage book() {
  QImage img = canvas(64, 64, white);
  QPainter p(&img);
  smooth(p);
  p.setPen(QPen(QColor(30, 60, 120), 2));
  p.setBrush(QColor(50, 100, 180));
  QPainterPath cover;
  cover.moveTo(4, 16);
  cover.lineTo(32, 20);
  cover.lineTo(60, 16);
  cover.lineTo(60, 52);
  cover.lineTo(32, 56);
  cover.lineTo(4, 52);
  cover.closeSubpath();
  p.drawPath(cover);
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.setBrush(QColor(252, 250, 240));
  for (int side = 0; side < 2; ++side) {
    const double s = side == 0 ? -1 : 1;
    QPainterPath page;
    page.moveTo(32, 20);
    page.cubicTo(32 + s * 10, 12, 32 + s * 20, 12, 32 + s * 26, 14);
    page.lineTo(32 + s * 26, 48);
    page.cubicTo(32 + s * 20, 46, 32 + s * 10, 46, 32, 52);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(QColor(150, 160, 190), 1.5));
    for (int l = 0; l < 5; ++l) {
      const double y = 22 + l * 5.5;
      p.drawLine(QPointF(32 + s * 6, y), QPointF(32 + s * 22, y - 2));
    }
    p.setPen(QPen(QColor(120, 120, 120), 1));
  }
  return img;
}

// A gear: settings. Kept as an 8-bit bitmap with a teal key colour and
// hard edges, so the key colour stays exact around the outline.
QImage gear() {
  const QRgb key = qRgb(0, 128, 128);
  QImage img(64, 64, QImage::Format_RGB32);
  img.fill(key);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath teeth;
  for (int i = 0; i < 10; ++i) {
    const double a = i * 2 * std::numbers::pi / 10;
    QPainterPath tooth;
    tooth.addRect(QRectF(-5, -29, 10, 12));
    teeth.addPath(QTransform().translate(32, 32).rotateRadians(a).map(tooth));
  }
  QPainterPath body;
  body.addEllipse(QPointF(32, 32), 21, 21);
  body = body.united(teeth);
  p.setPen(QPen(QColor(40, 40, 48), 2));
  p.setBrush(QColor(150, 155, 165));
  p.drawPath(body);
  // A dark hub, not a hole: a hole of the key colour would let the paper
  // through inside the drawing, which check rightly warns of.
  p.setBrush(QColor(60, 62, 70));
  p.drawEllipse(QPointF(32, 32), 8, 8);
  p.setPen(QPen(QColor(200, 205, 215), 2));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(17, 17, 30, 30), 60 * 16, 120 * 16);
  p.end();
  return toIndexed(img, 256);
}

// A green tick in a circle: done.
QImage tick() {
  QImage img = canvas(64, 64, white);
  QPainter p(&img);
  smooth(p);
  QRadialGradient g(26, 24, 34);
  g.setColorAt(0, QColor(120, 220, 120));
  g.setColorAt(1, QColor(20, 140, 50));
  p.setPen(QPen(QColor(10, 90, 30), 2));
  p.setBrush(g);
  p.drawEllipse(QPointF(32, 32), 28, 28);
  p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF mark[] = {{19, 33}, {28, 43}, {46, 22}};
  p.drawPolyline(mark, 3);
  return img;
}

// A keyboard key cap with a return arrow: the keys that move through pages.
QImage key() {
  QImage img = canvas(64, 64, white);
  QPainter p(&img);
  smooth(p);
  p.setPen(QPen(QColor(70, 70, 80), 2));
  p.setBrush(QColor(200, 200, 208));
  p.drawRoundedRect(QRectF(6, 10, 52, 46), 8, 8);
  p.setBrush(QColor(238, 238, 244));
  p.setPen(QPen(QColor(150, 150, 160), 1));
  p.drawRoundedRect(QRectF(11, 13, 42, 34), 6, 6);
  p.setPen(QPen(QColor(40, 40, 120), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF arrow[] = {{44, 20}, {44, 34}, {20, 34}};
  p.drawPolyline(arrow, 3);
  const QPointF head[] = {{26, 28}, {20, 34}, {26, 40}};
  p.drawPolyline(head, 3);
  return img;
}

}  // namespace

std::vector<Output> sampleImages() {
  return {
      {"art/logo.bmp", logo(), "BMP"}, {"art/banner.bmp", banner(), "BMP"}, {"compass.bmp", compass(), "BMP"},
      {"bulb.bmp", bulb(), "BMP"},     {"book.bmp", book(), "BMP"},         {"art/gear.bmp", gear(), "BMP"},
      {"tick.bmp", tick(), "BMP"},     {"key.bmp", key(), "BMP"},
  };
}

}  // namespace brvgen
