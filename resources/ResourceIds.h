// Ids, codes and texts shared by the code and the resource script (plain #defines only, so that
// the resource compiler can read this file too).
#pragma once

#include "Version.h"  // PLUGIN_VERSION_TEXT, PLUGIN_VERSION_BINARY (generated into the build)

#define PLUGIN_NAME "WispMarbleCloud"
// One word naming the effect, exactly ten characters: the terminology's counted strings carry
// the length 10, the version resource's file description and the About box's last line use it.
#define PLUGIN_DESCRIPTION "Turbulence"
// The maker's notice: the About box's maker line and the version resource's legal notice.
#define PLUGIN_COPYRIGHT "Copyright (C) 2003-2006 Velmor"

// Resource ids.
#define IDR_PIPL 16000
#define IDR_AETE 16000
#define IDD_ABOUT 101
#define IDD_PARAMETERS 102

// Strings.
#define IDS_HOST_INSUFFICIENT 16992
#define STR_HOST_INSUFFICIENT "This host does not offer the filter interface (version ^1) that WispMarbleCloud needs."

// About box.
#define IDC_ABOUT_TEXT 1001

// Parameter dialog.
#define IDC_ZOOM_IN 1002
#define IDC_ZOOM_OUT 1003
#define IDC_PREVIEW 1007
#define IDC_ZOOM_LABEL 1008
#define IDC_OPTIONS_GROUP 1009
#define IDC_X_LABEL 1013
#define IDC_X_EDIT 1014
#define IDC_X_SLIDER 1015
#define IDC_Y_LABEL 1016
#define IDC_Y_EDIT 1017
#define IDC_Y_SLIDER 1018
#define IDC_Z_LABEL 1019
#define IDC_Z_EDIT 1020
#define IDC_Z_SLIDER 1021
#define IDC_OCTAVES_SLIDER 1022
#define IDC_OCTAVES_EDIT 1023
#define IDC_OCTAVES_LABEL 1024
#define IDC_LACUNARITY_SLIDER 1025
#define IDC_LACUNARITY_EDIT 1026
#define IDC_LACUNARITY_LABEL 1027
#define IDC_GAIN_SLIDER 1028
#define IDC_GAIN_EDIT 1029
#define IDC_GAIN_LABEL 1030
#define IDC_SCALE_LABEL 1031
#define IDC_SCALE_SLIDER 1032
#define IDC_SCALE_EDIT 1033
