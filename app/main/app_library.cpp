extern "C" int kivora_app_placeholder() { return 0; }
