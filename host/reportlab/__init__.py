"""Stand-in for the PDF toolkit: only the names that the add-on imports."""
