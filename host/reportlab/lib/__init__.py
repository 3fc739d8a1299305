"""Stand-in of the toolkit's helper library."""
