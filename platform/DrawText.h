#pragma once

#include <QRect>
#include <QString>

class QPainter;

// Format flags of DrawTextEx, with the values of the Windows text drawing
// call so that flag sets written for it read the same here.
inline constexpr unsigned DT_LEFT = 0x0000;
inline constexpr unsigned DT_CENTER = 0x0001;
inline constexpr unsigned DT_RIGHT = 0x0002;
inline constexpr unsigned DT_VCENTER = 0x0004;
inline constexpr unsigned DT_BOTTOM = 0x0008;
inline constexpr unsigned DT_WORDBREAK = 0x0010;
inline constexpr unsigned DT_SINGLELINE = 0x0020;
inline constexpr unsigned DT_NOCLIP = 0x0100;
inline constexpr unsigned DT_NOPREFIX = 0x0800;
inline constexpr unsigned DT_EDITCONTROL = 0x2000;

// Draws text into rect with the painter's font and pen colour, the way the
// Windows call does:
// - horizontal placement by DT_CENTER / DT_RIGHT, left otherwise;
// - top-aligned; DT_VCENTER and DT_BOTTOM act only with DT_SINGLELINE;
// - CR, LF and CR LF break lines unless DT_SINGLELINE;
// - DT_WORDBREAK wraps at word boundaries within the width of rect;
// - "&x" underlines x and "&&" draws one "&" unless DT_NOPREFIX;
// - DT_EDITCONTROL leaves out a last line that would be cut at the bottom;
// - the text is clipped to rect unless DT_NOCLIP.
void DrawTextEx(QPainter& painter, const QString& text, QRect rect, unsigned flags);
