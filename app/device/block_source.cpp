#include "block_source.h"

// Out of line, so that the class's type information and meta-object live in
// one unit.
BlockSource::~BlockSource() = default;
