#pragma once
// The program's version as the build compiled it in.
#include <QString>

namespace quillon {

// "2.0.5.11", or empty when the build gave none.
QString ProgramVersion();

}  // namespace quillon
