"""Stand-in for the maker's PDF package."""
