// Placeholder until the POSIX platform lands.
int main() { return 0; }
