// Compiles the tests' precompiled headers; holds no code of its own.
