# Where cmake --install puts the program and its files.
