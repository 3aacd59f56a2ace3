// The unit that precompiles the Qt headers which the window code reuses.
