/*
 * Exposes the version string compiled into the build.
 */
#include "ui/Version.h"

#include "QuillonVersion.h"

namespace quillon {

QString ProgramVersion() { return QString::fromLatin1(kVersion); }

}  // namespace quillon
