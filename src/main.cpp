// Entry point: start-up, then batch or interactive mode.
int main() { return 0; }
