namespace platform { int placeholder() { return 0; } }
