#include "ui/Version.h"

namespace quillon {

QString ProgramVersion() {
#ifdef QUILLON_VERSION
    return QStringLiteral(QUILLON_VERSION);
#else
    return {};
#endif
}

}  // namespace quillon
