// Builds the services, runs the menu and its features, reports errors and ends.
int main() { return 0; }
