/*
 * Prints the Fibonacci number fib(25), 75025, computed by plain double recursion.
 */
#include <stdio.h>
static long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void) { printf("%ld\n", fib(25)); return 0; }
