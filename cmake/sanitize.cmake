# Sanitizer flags for every target, when AFFINE2D_SANITIZE is on.
