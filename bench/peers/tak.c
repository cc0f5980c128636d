/*
 * Prints tak(18, 12, 6), which is 7, by deeply nested triple recursion.
 */
#include <stdio.h>
static long tak(long x, long y, long z) { return !(y < x) ? z : tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)); }
int main(void) { printf("%ld\n", tak(18, 12, 6)); return 0; }
