/* talven.h alone in a strict C99 translation unit (built with -pedantic
 * -Werror): the header must need nothing newer and warn about nothing. */
#include "talven.h"

/* The records and calls are usable by plain C. */
size_t talven_header_c99_sizes(void);
size_t talven_header_c99_sizes(void) {
    talven_params p;
    talven_results r;
    talven_status (*run)(const talven_params*, talven_results*, char*, size_t) = talven_run;
    (void)run;
    return sizeof p + sizeof r;
}
