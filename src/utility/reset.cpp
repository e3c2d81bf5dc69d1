#include "utility/reset.h"

#include "system/program_end.h"

namespace ktrl {

void reset_statistics() { end_program(); }

}  // namespace ktrl
