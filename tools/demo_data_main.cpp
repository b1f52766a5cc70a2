// Placeholder until the demo data generator is built.
int main() { return 0; }
