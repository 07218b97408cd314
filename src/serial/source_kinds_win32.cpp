// The sources Windows has: everything but a pseudo-terminal of our own.
#include "serial/source_name.h"

bool SourceKindAvailable(SourceKind kind) { return kind != SourceKind::Pty; }
