#!/usr/bin/env bash
# Builds the Windows installer package (an MSI, with wixl): a per-machine install under
# "Program Files\Tramelo\Orvex IP" holding the launcher, the application's jar, setup.properties,
# the optional public key and CA files, and the Java runtime as jre\ (the launcher starts
# jre\bin\javaw.exe beside itself), with a Start-menu shortcut to the launcher. A newer package
# replaces an installed one; uninstalling removes every file it installed. Updates go to each
# user's data directory, never under Program Files, so no update needs elevation.
#
# Usage: scripts/package.sh --exe LAUNCHER.exe --jar APP.jar --settings setup.properties
#                           --runtime JAVA_DIR --version X.Y.Z [--key PUB.pem] [--ca CA.pem]
#                           [--upgrade-code GUID] OUT.msi
#   --runtime   a Java runtime folder holding bin/javaw.exe; installed as jre\
#   --jar       installed as <jarName>.jar, jarName as setup.properties names it (AppRunner)
#   --key/--ca  installed under the names setup.properties gives them (publicKey, caFile)
#   --version   major.minor.build (up to 255.255.65535); each release needs a higher one
#   --upgrade-code  one GUID for every release of one application (the default is this
#               launcher's own): packages with the same code replace each other
#
# The inputs are checked before anything is written: settings that would put updates under
# Program Files (appDataUpdate=0), name a key or CA file that is not given (or are given one they
# do not name) or an unsafe jarName are refused, as are a key that is not a P-256 public key, a CA
# file without a certificate, and a runtime without bin/javaw.exe or with a file name Windows
# cannot take.
set -euo pipefail

usage() {
  sed -n 's/^# \{0,1\}//; 9,17p' "$0" >&2
  exit 2
}
fail() {
  echo "package: $*" >&2
  exit 2
}

exe='' jar='' settings='' runtime='' version='' key='' ca='' out=''
upgrade_code=cd7002e3-0112-478c-9d51-fb9087035214
while [ $# -gt 0 ]; do
  case $1 in
    --exe | --jar | --settings | --runtime | --version | --key | --ca | --upgrade-code)
      [ $# -ge 2 ] || usage
      name=${1#--}
      name=${name//-/_}
      printf -v "$name" '%s' "$2"
      shift 2
      ;;
    -h | --help) usage ;;
    -*) echo "package: unknown option $1" >&2; usage ;;
    *)
      [ -z "$out" ] || usage
      out=$1
      shift
      ;;
  esac
done
[ -n "$out" ] || usage
for name in exe jar settings runtime version; do
  [ -n "${!name}" ] || fail "--$name is required"
done
command -v wixl >/dev/null && command -v wixl-heat >/dev/null ||
  { echo "package: wixl is missing (scripts/setup.sh installs it)" >&2; exit 3; }

# The value of KEY in SECTION of an INI file, by the launcher's own reading rules: an optional
# UTF-8 byte-order mark, names without case and blanks, ';' comments, the first of repeated
# sections and keys, one pair of matching quotes around a value. Fails when the key is missing.
ini_value() {
  LC_ALL=C awk -v want_section="$2" -v want_key="$3" -v bom=$'\xef\xbb\xbf' '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    BEGIN { inside = 0; seen = 0; found = 0 }
    {
      line = $0
      sub(/\r$/, "", line)
      if (NR == 1 && substr(line, 1, 3) == bom) line = substr(line, 4)
      if (line ~ /^[ \t]*\[/) {
        name = line
        sub(/^[ \t]*\[/, "", name)
        sub(/\].*$/, "", name)
        inside = (tolower(trim(name)) == tolower(want_section)) && !seen
        if (inside) seen = 1
        next
      }
      if (!inside || line ~ /^[ \t]*;/) next
      equals = index(line, "=")
      if (equals == 0 || tolower(trim(substr(line, 1, equals - 1))) != tolower(want_key)) next
      value = trim(substr(line, equals + 1))
      first = substr(value, 1, 1)
      if (length(value) >= 2 && (first == "\"" || first == "\047") && substr(value, length(value)) == first)
        value = substr(value, 2, length(value) - 2)
      print value
      found = 1
      exit
    }
    END { exit found ? 0 : 1 }' "$1"
}

# Text for an XML attribute value.
xml_text() {
  local text=${1//&/&amp;}
  text=${text//</&lt;}
  text=${text//>/&gt;}
  printf '%s' "${text//\"/&quot;}"
}

# A name Windows can give a file (none of < > : " / \ | ? * or a control character) and wixl
# takes as it is ("$(" would start one of its variables).
windows_file_name() {
  [ -n "$1" ] && [[ $1 != *[\<\>:\"/\\\|\?\*]* ]] && [[ $1 != *'$('* ]] &&
    ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$1"
}
# A file name the launcher takes as "beside itself": one that Windows can hold, without "..".
plain_file_name() {
  windows_file_name "$1" && [[ $1 != *..* ]]
}

# --- The inputs, checked before anything is written ------------------------------------------
[ -f "$exe" ] || fail "no launcher at $exe"
[ "$(head -c 2 "$exe")" = MZ ] || fail "$exe is not a Windows program"
[ -f "$jar" ] || fail "no jar at $jar"
[ -f "$settings" ] || fail "no settings file at $settings"
[ -f "$runtime/bin/javaw.exe" ] || fail "the Java runtime $runtime has no bin/javaw.exe"
while IFS= read -r -d '' path; do
  # wixl-heat lists the runtime's files without escaping an '&'.
  name=${path##*/}
  windows_file_name "$name" && [[ $name != *'&'* ]] ||
    fail "the Java runtime holds a name Windows or wixl cannot take: ${path#"$runtime"}"
done < <(find "$runtime" -mindepth 1 -print0)

if ! [[ $version =~ ^([0-9]{1,5})\.([0-9]{1,5})\.([0-9]{1,5})$ ]] ||
  [ $((10#${BASH_REMATCH[1]})) -gt 255 ] || [ $((10#${BASH_REMATCH[2]})) -gt 255 ] ||
  [ $((10#${BASH_REMATCH[3]})) -gt 65535 ]; then
  fail "VERSION must read major.minor.build, at most 255.255.65535, not '$version'"
fi
major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]})) build=$((10#${BASH_REMATCH[3]}))
version=$major.$minor.$build
guid='[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}'
[[ $upgrade_code =~ ^\{?$guid\}?$ ]] || fail "the upgrade code must be a GUID, not '$upgrade_code'"
upgrade_code=${upgrade_code#\{}
upgrade_code=${upgrade_code%\}}

jar_name=$(ini_value "$settings" RUN jarName) || jar_name=AppRunner
plain_file_name "$jar_name" || fail "setup.properties names an unsafe jarName '$jar_name'"
if data_update=$(ini_value "$settings" UPDATE appDataUpdate) &&
  [[ $data_update =~ ^\ *[+-]?(\$|0[xX]|[xX])?0+$ ]]; then
  fail "setup.properties sets appDataUpdate=0: updates would go under Program Files, which users cannot write"
fi

# The key and CA files go where the settings look for them; a file the settings do not name would
# be dead weight, and a name without its file would fail every update check.
extra_file() {
  local option=$1 file=$2 setting=$3 named
  named=$(ini_value "$settings" UPDATE "$setting") || named=''
  if [ -z "$file" ]; then
    [ -z "$named" ] || fail "setup.properties names $setting=$named but no --$option file is given"
    return 0
  fi
  [ -f "$file" ] || fail "no $option file at $file"
  [ -n "$named" ] || fail "--$option is given but setup.properties names no $setting, so it would not be used"
  plain_file_name "$named" || fail "setup.properties names $setting=$named, which is not a file beside the launcher"
  printf '%s' "$named"
}
key_name=$(extra_file key "$key" publicKey)
ca_name=$(extra_file ca "$ca" caFile)
# Windows compares file names without case: two files under one name would overwrite each other.
taken=$(printf '%s\n' orvex-launcher.exe setup.properties jre "$jar_name.jar" ${key_name:+"$key_name"} \
  ${ca_name:+"$ca_name"} | tr '[:upper:]' '[:lower:]' | sort | uniq -d)
[ -z "$taken" ] || fail "two of the installed files would be named '$(head -n1 <<<"$taken")'"
if [ -n "$key" ] && command -v openssl >/dev/null; then
  openssl pkey -pubin -in "$key" -noout -text 2>/dev/null | grep -q 'ASN1 OID: prime256v1' ||
    fail "$key is not a PEM P-256 (prime256v1) public key"
fi
if [ -n "$ca" ] && command -v openssl >/dev/null; then
  openssl x509 -in "$ca" -noout 2>/dev/null || openssl x509 -inform DER -in "$ca" -noout 2>/dev/null ||
    fail "$ca holds no PEM or DER certificate"
fi

# --- The package -------------------------------------------------------------------------------
out_dir=$(cd "$(dirname "$out")" && pwd) || fail "no folder for $out"
partial=''
work=$(mktemp -d)
trap 'rm -rf "$work" ${partial:+"$partial"}' EXIT
stage=$work/stage
mkdir -p "$stage"
cp "$exe" "$stage/orvex-launcher.exe"
cp "$jar" "$stage/$jar_name.jar"
cp "$settings" "$stage/setup.properties"
[ -z "$key" ] || cp "$key" "$stage/$key_name"
[ -z "$ca" ] || cp "$ca" "$stage/$ca_name"
# Links are followed: the package holds plain files.
cp -RL "$runtime" "$stage/jre"

# An installed package of the same application whose version is this one's or lower is removed
# first (so rebuilding one version replaces it too), and a newer one stops the install. wixl
# cannot write an inclusive upper bound, so the bound is the next version, exclusive.
if [ "$build" -lt 65535 ]; then
  next=$major.$minor.$((build + 1))
elif [ "$minor" -lt 255 ]; then
  next=$major.$((minor + 1)).0
elif [ "$major" -lt 255 ]; then
  next=$((major + 1)).0.0
else
  next=''
fi
older_bound=${next:+ Maximum=\"$next\" IncludeMaximum=\"no\"}

component() { # ID FILE_NAME
  printf '      <Component Id="%s" Guid="*" Win64="yes">\n' "$1"
  printf '        <File Id="%sFile" Source="stage/%s" KeyPath="yes"/>\n' "$1" "$(xml_text "$2")"
  printf '      </Component>\n'
}
{
  cat <<EOF
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Tramelo Orvex IP" Manufacturer="Tramelo" Version="$version"
           UpgradeCode="$upgrade_code" Language="1033">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="Tramelo Orvex IP" Manufacturer="Tramelo"/>
    <Media Id="1" Cabinet="files.cab" EmbedCab="yes"/>
    <Upgrade Id="$upgrade_code">
      <UpgradeVersion Minimum="0.0.0" IncludeMinimum="yes"$older_bound Property="OLDERFOUND"/>
      <UpgradeVersion Minimum="$version" IncludeMinimum="no" OnlyDetect="yes" Property="NEWERFOUND"/>
    </Upgrade>
    <Condition Message="A newer version of Tramelo Orvex IP is already installed.">NOT NEWERFOUND</Condition>
    <InstallExecuteSequence>
      <RemoveExistingProducts After="InstallValidate"/>
    </InstallExecuteSequence>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="ManufacturerFolder" Name="Tramelo">
          <Directory Id="INSTALLDIR" Name="Orvex IP">
            <Directory Id="RuntimeFolder" Name="jre"/>
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Directory Id="ShortcutFolder" Name="Tramelo Orvex IP"/>
      </Directory>
    </Directory>
    <DirectoryRef Id="INSTALLDIR">
EOF
  component Launcher orvex-launcher.exe
  component Jar "$jar_name.jar"
  component Settings setup.properties
  [ -z "$key" ] || component PublicKey "$key_name"
  [ -z "$ca" ] || component CaFile "$ca_name"
  cat <<EOF
    </DirectoryRef>
    <!-- Windows Installer removes the folders of its files, not the empty folder above them. -->
    <DirectoryRef Id="ManufacturerFolder">
      <Component Id="ManufacturerFolder" Guid="*" Win64="yes">
        <RemoveFolder Id="RemoveManufacturerFolder" On="uninstall"/>
        <RegistryValue Root="HKLM" Key="Software\\Tramelo\\Orvex IP" Name="InstallFolder"
                       Type="string" Value="[INSTALLDIR]" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <DirectoryRef Id="ShortcutFolder">
      <Component Id="StartMenu" Guid="*" Win64="yes">
        <Shortcut Id="LauncherShortcut" Name="Tramelo Orvex IP" Target="[INSTALLDIR]orvex-launcher.exe"
                  WorkingDirectory="INSTALLDIR"/>
        <RemoveFolder Id="RemoveShortcutFolder" On="uninstall"/>
        <RegistryValue Root="HKLM" Key="Software\\Tramelo\\Orvex IP" Name="StartMenuShortcut"
                       Type="integer" Value="1" KeyPath="yes"/>
      </Component>
    </DirectoryRef>
    <Feature Id="Complete" Level="1">
      <ComponentRef Id="Launcher"/>
      <ComponentRef Id="Jar"/>
      <ComponentRef Id="Settings"/>
EOF
  [ -z "$key" ] || echo '      <ComponentRef Id="PublicKey"/>'
  [ -z "$ca" ] || echo '      <ComponentRef Id="CaFile"/>'
  cat <<EOF
      <ComponentRef Id="StartMenu"/>
      <ComponentRef Id="ManufacturerFolder"/>
      <ComponentGroupRef Id="Runtime"/>
    </Feature>
  </Product>
</Wix>
EOF
} >"$work/product.wxs"
(cd "$stage" && find jre -type f | LC_ALL=C sort) |
  wixl-heat --prefix jre/ --directory-ref RuntimeFolder --component-group Runtime \
    --var var.RuntimeDir --win64 >"$work/runtime.wxs"

# wixl takes only paths relative to its working folder. The package is written beside its final
# name and moved there whole, so a failed build never leaves a half-written package.
partial=$(mktemp "$out_dir/.package.XXXXXX")
if ! (cd "$work" && wixl -a x64 -D Win64=yes -D RuntimeDir=stage/jre -o "$partial" \
  product.wxs runtime.wxs 2>"$work/wixl.log") || grep -q . "$work/wixl.log"; then
  cat "$work/wixl.log" >&2
  echo "package: wixl failed" >&2
  exit 1
fi
chmod 0644 "$partial"
mv -f "$partial" "$out"
echo "packaged Tramelo Orvex IP $version ($jar_name.jar) into $out"
