Idle reference, no samples
HD 18984
 0
