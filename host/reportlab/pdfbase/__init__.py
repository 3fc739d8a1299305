"""Stand-in of the toolkit's font support."""
