// Defines a single global integer, zero at start, and nothing else.
int placeholder_bench;
