// The unit that precompiles the GoogleTest headers which every test program reuses.
