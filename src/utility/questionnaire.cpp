#include "utility/questionnaire.h"

#include "system/program_end.h"

namespace ktrl {

void run_questionnaire() { end_program(); }

}  // namespace ktrl
