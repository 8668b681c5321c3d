{
  "settings": [
    {"effect": "Korel/Vignette", "enabled": true,
     "parameters": {"color": [0.05, 0.02, 0.12], "intensity": 0.55, "smoothness": 0.45}},
    {"effect": "Korel/ColorAdjustments", "enabled": true,
     "parameters": {"postExposure": 0.35, "contrast": 20, "saturation": 35, "colorFilter": [1.0, 0.93, 0.82]}},
    {"effect": "Custom/CommonEffect", "enabled": true}
  ]
}
