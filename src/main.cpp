#include "lib/run.h"

int main() { return vostrel::lib::run(); }
