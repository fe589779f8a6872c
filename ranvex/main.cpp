// ranvex: converts old PC pictures into GIF87a files. The converter joins here as it is built.
int main() { return 1; }
