/*
 * Registers the IPA fallback families that Qt tries, in the order listed, for the three font
 * names, and builds fonts sized in pixels, which unlike point sizes do not follow the screen's
 * DPI.
 */
#include "platform/Fonts.h"

#include <QStringList>

namespace fonts {

void InstallSubstitutions() {
    QFont::insertSubstitutions(
        kPGothic, QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic")});
    QFont::insertSubstitutions(
        kGothic, QStringList{QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic")});
    QFont::insertSubstitutions(
        kMincho, QStringList{QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho")});
}

QFont Make(const QString& family, int pixelHeight) {
    QFont font(family);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace fonts
