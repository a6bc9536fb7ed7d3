/*
 * Paints the program and folder icons with QPainter at run time, so no image files are loaded.
 * Seal and FolderWith draw the pixmaps, and the public functions wrap them in icons. QPixmap needs
 * a QGuiApplication, so one must exist before they are called.
 */
#include "tools/sealdesk/ui/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace sealdesk {

namespace {

constexpr QColor kInk(40, 44, 52);
constexpr QColor kPaper(250, 250, 246);
constexpr QColor kWax(176, 32, 36);
constexpr QColor kWaxLight(222, 84, 70);
constexpr QColor kFolder(240, 200, 90);

QPixmap Seal(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The coordinates below are on a 32 by 32 grid. At size 48 the factor is 1.5, so the seal's
  // centre (19, 21) lands at (28.5, 31.5), and pen widths grow alike.
  p.scale(size / 32.0, size / 32.0);
  // The page.
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawPolygon(QPolygonF({{5.5, 1.5}, {20.5, 1.5}, {26.5, 7.5}, {26.5, 30.5}, {5.5, 30.5}}));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int y = 8; y <= 14; y += 3) p.drawLine(QPointF(9, y), QPointF(22, y));
  // Ribbons and the seal.
  p.setPen(Qt::NoPen);
  p.setBrush(kWax);
  p.drawPolygon(QPolygonF({{15, 24}, {12, 31}, {15, 29}, {17, 31.5}}));
  p.drawPolygon(QPolygonF({{19, 24}, {22, 31.5}, {24, 29}, {27, 31}}));
  QPainterPath blob;
  blob.addEllipse(QPointF(19, 21), 8, 8);
  p.drawPath(blob);
  p.setBrush(kWaxLight);
  p.drawEllipse(QPointF(19, 21), 5, 5);
  p.setPen(QPen(kWax, 1.6));
  p.drawLine(QPointF(16.5, 21), QPointF(18.5, 23.5));
  p.drawLine(QPointF(18.5, 23.5), QPointF(22, 18.5));
  return pm;
}

QPixmap FolderWith(bool add) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1));
  p.setBrush(kFolder);
  p.drawPolygon(QPolygonF({{0.5, 3.5}, {5.5, 3.5}, {6.5, 5.5}, {12.5, 5.5}, {12.5, 13.5}, {0.5, 13.5}}));
  p.setPen(QPen(add ? QColor(46, 150, 70) : kWax, 2.2));
  // This bar alone is the minus sign; the upright one through its middle turns it into a plus.
  p.drawLine(QPointF(10, 11.5), QPointF(15.5, 11.5));
  if (add) p.drawLine(QPointF(12.75, 8.75), QPointF(12.75, 14.25));
  return pm;
}

}  // namespace

QIcon AppIcon() {
  QIcon icon;
  // Each size is painted afresh, which keeps edges sharper than scaling one pixmap.
  for (int size : {16, 32, 48}) icon.addPixmap(Seal(size));
  return icon;
}

QIcon AddFolderIcon() { return QIcon(FolderWith(true)); }
QIcon DeleteFolderIcon() { return QIcon(FolderWith(false)); }

}  // namespace sealdesk
