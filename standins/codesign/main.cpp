// Entry point of the codesign stand-in (being built in standins/codesign/).
int main() { return 1; }
