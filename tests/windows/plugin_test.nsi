; A silent 64-bit Unicode installer that loads the built KillZelProcess.dll
; (from PLUGIN_DIR) and calls its exports with $INSTDIR given by /D=,
; writing each result as a line "<export> <result>" to results.txt beside it.
Unicode true
Target amd64-unicode
!addplugindir /amd64-unicode "${PLUGIN_DIR}"

Name "KillZelProcess test"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
SilentInstall silent
InstallDir "$EXEDIR\unset"

!macro CallAndRecord FUNCTION
  KillZelProcess::${FUNCTION}
  Pop $0
  FileWrite $9 "${FUNCTION} $0$\n"
!macroend

Section
  FileOpen $9 "$EXEDIR\results.txt" w
  FileWrite $9 "INSTDIR $INSTDIR$\n"
  !insertmacro CallAndRecord FindZelProcess
  !insertmacro CallAndRecord PostZelUpdateDoneMessage
  !insertmacro CallAndRecord KillZelProcess
  !insertmacro CallAndRecord FindZelProcess
  FileClose $9
SectionEnd
