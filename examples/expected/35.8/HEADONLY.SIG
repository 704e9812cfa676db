Idle reference, no samples
HD 32762
 0
