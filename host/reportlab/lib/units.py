"""Stand-in units: lengths in points."""
inch = 72.0
cm = inch / 2.54
mm = cm * 0.1
