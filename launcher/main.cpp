// Entry point of the launcher program (being built in launcher/).
int main() { return 0; }
