/* The default run through the C interface: Yp in hexadecimal (%a). */
#include <stdio.h>

#include "talven.h"

int main(void) {
    talven_params par;
    talven_results out;
    char msg[200];
    if (talven_default_params(&par) != TALVEN_OK) return 1;
    if (talven_run(&par, &out, msg, sizeof msg) != TALVEN_OK) return 1;
    printf("%a\n", out.yp);
    return 0;
}
