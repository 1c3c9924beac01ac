#pragma once

#include <QFont>
#include <QString>

// The window asks for its fonts by the names of the Japanese system fonts it
// was laid out with; on this platform they resolve to the metric-compatible
// IPA fonts.
namespace fonts {

inline const QString kPGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kMincho = QStringLiteral("ＭＳ 明朝");

// Maps the three names to IPAPGothic, IPAGothic and IPAMincho. Call once,
// before the first window is built.
void InstallSubstitutions();

// A font of `family` whose characters are `pixelHeight` pixels high.
[[nodiscard]] QFont Make(const QString& family, int pixelHeight = 12);

}  // namespace fonts
