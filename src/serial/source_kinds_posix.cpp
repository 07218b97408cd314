// The sources Linux has: everything but named pipes, whose \\.\pipe\ names
// are device paths here like any other.
#include "serial/source_name.h"

bool SourceKindAvailable(SourceKind kind) { return kind != SourceKind::Pipe; }
