namespace engine { int placeholder() { return 0; } }
