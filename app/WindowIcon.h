#pragma once

#include <QIcon>

// The program's icon, drawn in code at 16 × 16 and 32 × 32: a sealed letter
// under a watching lamp.
[[nodiscard]] QIcon MakeWindowIcon();
