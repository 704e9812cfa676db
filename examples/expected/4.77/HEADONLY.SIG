Idle reference, no samples
HD 17384
 0
