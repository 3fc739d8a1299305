# Stand-in of the host's interface kit package (only its dialog base class).
